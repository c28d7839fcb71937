// The program's entry: the main-window unit's main.

#include "ui/main_window/zentile_app.h"

int main(int argc, char *argv[])
{
    return zentile::main(argc, argv);
}
