#include "lib.h"

int main() { return ternova::shell::run(); }
