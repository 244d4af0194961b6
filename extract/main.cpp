/*
 * Hands the arguments and probeStandardStreams() to runD88Cut, whose result is the exit status.
 */
#include "extract/catalogue.h"

int main(int argc, char* argv[])
{
    return runD88Cut(argc, argv, probeStandardStreams());
}
