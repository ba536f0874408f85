/*
 * Hands the command line to krax_main, which does not return.
 */
#include "main/startup.h"

int main(int argc, char** argv) { krax_main(argc, argv); }
