// An entry point that calls nothing of its port's host file: the program
// still links, and runs on the host file's defaults.
#include "anim/main_flow.hpp"

int main() { return anim::main_flow(); }
