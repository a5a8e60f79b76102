/*
 * Runs the shell with default options and returns its status.
 */
#include "startup.h"

int main() { return ternova::shell::run(); }
