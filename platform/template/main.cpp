// lumivex-template: the animation on the template port, a display that is
// only memory. --frames N runs N frames and ends as a key press ends the run;
// --ppm writes every frame shown to standard output, before the farewell;
// --seed S makes the run the one that lumivex-record --seed S records.
#include <string>
#include <vector>

#include "anim/main_flow.hpp"
#include "platform/host/host.hpp"
#include "platform/host/port_options.hpp"
#include "platform/template/template_host.hpp"

int main(int argc, char* argv[]) {
  template_port::Settings settings;
  const std::vector<port_options::PortOption> own = {
      {"--frames", "N", "run N frames (0 to 1000000, default 600),\nthen end as a key press does",
       [&](const char* value, std::string& error) {
         std::uint32_t frames = 0;
         if (!port_options::parse_whole(value, 1000000, false, frames)) {
           error = std::string("--frames must be a whole number from 0 to 1000000, not '") + value + "'";
           return false;
         }
         settings.frames = static_cast<std::int32_t>(frames);
         return true;
       }},
      {"--ppm", nullptr, "write every frame shown to standard output as a binary PPM", [&](const char*, std::string&) {
         settings.ppm = true;
         return true;
       }}};
  port_options::Options options;
  const int ended = port_options::read_command_line("lumivex-template", argc, argv, options, port_options::COMMON, own);
  if (ended >= 0) return ended;
  if (options.has_seed) host_backend::fix_seed(options.seed);
  template_port::configure(settings);
  host::end_process(anim::main_flow());
}
