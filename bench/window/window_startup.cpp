// bench-window-startup INI: the window program started as its executable
// starts it, with the configuration `INI`.  Reports when its window has been
// painted; closes it when told on stdin.

#include "app/loader_shell.h"
#include "window_support.h"

int main(int argc, char* argv[])
{
    if (argc != 2)
        return 2;
    vel::bench::WindowApplication application(argc, argv);
    vel::LoaderShell shell(argv[1]);
    const vel::bench::ShownReporter shown(shell.window());
    const vel::bench::CloseOnRequest closer(shell.window());
    shell.window().show();
    return QApplication::exec();
}
