// Cuelark: plays shows and sends their bus commands at their time points.
#include "app/Program.h"

int main(int argc, char** argv) {
    return CuelarkMain(argc, argv);
}
