// Placeholder entry until the terminal layer is written.
#include "app/program.hpp"
#include "console/failure.hpp"

int main() { return 0; }
