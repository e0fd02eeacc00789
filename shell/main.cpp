// The program's entry: the stand-in's start-up, which calls WinMain.
#include "platform/startup.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    return PlatformMain(argc, argv, TervaneResources(), WinMain);
}
