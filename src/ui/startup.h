#pragma once

namespace quarvelin {

// The whole program: start-up, the main loop and shutdown. Returns the
// process's exit code.
int run_program(int argc, char** argv);

}  // namespace quarvelin
