// lumivex-template: the animation on the template port, a display that is
// only memory. --frames N runs N frames and ends as a key press ends the run;
// --ppm writes every frame shown to standard output, before the farewell;
// --seed S makes the run the one that lumivex-record --seed S records.
#include <cstdio>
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
  const port_options::Takes takes = port_options::COMMON;
  port_options::Options options;
  std::string error;
  if (!port_options::parse(argc, argv, options, error, takes, own)) {
    std::fprintf(stderr, "lumivex-template: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help || options.version) {
    const std::string text = port_options::help_or_version("lumivex-template", options, takes, own);
    const bool written =
        host::write_output(text.data(), static_cast<std::int32_t>(text.size())) && std::fflush(stdout) == 0;
    if (!written) std::fputs("lumivex-template: cannot write standard output\n", stderr);
    host::end_process(written ? 0 : 2);
  }
  if (options.has_seed) host_backend::fix_seed(options.seed);
  template_port::configure(settings);
  host::end_process(anim::main_flow());
}
