/*
 * Starts the program by handing the command line straight to run_program.
 */
#include "ui/startup.h"

int main(int argc, char** argv) { return quarvelin::run_program(argc, argv); }
