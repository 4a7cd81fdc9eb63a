#include "driver.h"

int main(int argc, char** argv) { return vordax32::run_vordax32(argc, argv); }
