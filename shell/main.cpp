// Program entry: parses the command line and runs the view.
#include "shell/view.h"

int main(int argc, char** argv) { return RunMorvane(argc, argv); }
