#include "shell/linux/app/StandaloneMain.h"

#include "shell/linux/app/LinuxStandalonePlayer.h"
#include "shell/linux/app/StandaloneApplication.h"
#include "platform/PlatformFileManager.h"
#include "platform/PlatformFilePath.h"
#include "platform/PlatformGlobals.h"
#include "vxgc/GC.h"
#include "vxgc/GCEntryFrame.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <X11/Xlib.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>

const char* const kStandaloneVersion = "11,1,102,62";

StandaloneArguments ExamineArguments(int argc, char** argv)
{
    StandaloneArguments result;
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (strcmp(argument, "--version") == 0 || strcmp(argument, "-v") == 0) {
            result.action = StandaloneArguments::kVersion;
            return result;
        }
        if (!strstr(argument, "http:") && !strstr(argument, "file:")) {
            PlatformFileManager files;
            if (!*argument || !files.Exists(PlatformFilePath(argument))) {
                result.action = StandaloneArguments::kInvalidFile;
                return result;
            }
        }
        result.movie = argument;
    }
    return result;
}

std::string MovieArgumentToUrl(const std::string& argument, const char* cwd)
{
    if (argument.find("http:") != std::string::npos || argument.find("file:") != std::string::npos)
        return argument;
    std::string path = argument;
    if (path[0] != '/')
        path = std::string(cwd && *cwd ? cwd : ".") + "/" + path;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string url = uri ? uri : "";
    g_free(uri);
    return url;
}

bool FilenameEncodingNeedsWarning(const char* value)
{
    return value && strncmp(value, "UTF-8", 5) != 0;
}

namespace {

// The player was abandoned by an abort: no orderly shut-down follows.
constexpr int kAbandoned = -2;

// X protocol errors never end the program.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

gboolean OnSigint(gpointer)
{
    // Runs on the main thread: the signal only asked.
    if (StandaloneApplication* application = StandaloneApplication::Get())
        application->QuitMainLoop();
    return TRUE;
}

std::string CurrentFolder()
{
    // PWD names the folder the way the user sees it (through symbolic
    // links); it is used when it really is the current folder.
    char buffer[4096];
    const char* pwd = getenv("PWD");
    if (pwd && *pwd == '/' && getcwd(buffer, sizeof buffer)) {
        char* real = realpath(pwd, nullptr);
        const bool same = real && strcmp(real, buffer) == 0;
        free(real);
        return same ? pwd : buffer;
    }
    return getcwd(buffer, sizeof buffer) ? buffer : ".";
}

// Steps 6 to 10 of the start-up, inside the outer entry frame.
int PlayInOuterFrame(PlatformGlobals* glob, const StandaloneArguments& arguments)
{
    VXgc::GC* gc = nullptr;
    LinuxStandalonePlayer* player = glob->CreatePlayer<LinuxStandalonePlayer>(
        [](PlatformGlobals* g, VXgc::GC* playerGC) {
            VXgc::GCEnterScope scope(playerGC);
            return CorePlayer::Create<LinuxStandalonePlayer>(g, playerGC);
        },
        &gc);
    if (!player) {
        delete gc;
        return -1;
    }
    if (player->ShouldTerminate()) {
        player->Terminate();
        delete gc;
        return -1;
    }
    int status = -1;
    const bool entered = VXgc::runInEntryFrame(
        [&] {
            VXgc::GCEnterScope scope(gc);
            CorePlayerScope playerScope(player);
            StandaloneApplication* application = StandaloneApplication::Instance(glob, player);
            application->SetUpWindows();
            if (!arguments.movie.empty())
                application->OpenOnFirstExpose(MovieArgumentToUrl(arguments.movie, CurrentFolder().c_str()).c_str());
            application->RunMainLoop();
            StandaloneApplication::DestroyInstance();
            status = 0;
        },
        [] {});
    if (!entered || status != 0) {
        // The heap refused entry or aborted: the player is abandoned, and
        // the heap is not shut down under it.
        return kAbandoned;
    }
    delete gc;
    return 0;
}

} // namespace

int RunStandalone(int argc, char** argv)
{
    // Without a display the program still runs (the movie loads, content
    // commands and signals work), only without a window.
    const bool hasDisplay = gtk_init_check(&argc, &argv);
    if (!hasDisplay && getenv("DISPLAY"))
        fputs("vireoplayer: cannot open display; running without a window\n", stderr);
    StandaloneApplication::SetHasDisplay(hasDisplay);
    // From here on SIGINT only asks: the main loop ends the program.
    const guint sigint = g_unix_signal_add(SIGINT, OnSigint, nullptr);
    PlatformGlobals* glob = PlatformGlobals::Get();
    glob->SetOwnsHeap(true);
    glob->SetStandalone(true);
    if (!glob->Initialize())
        return -1;
    int status = -1;
    bool aborted = false;
    const bool entered = VXgc::runInEntryFrame(
        [&] {
            setlocale(LC_ALL, "");
            if (hasDisplay) {
                XSetLocaleModifiers("");
                XSetErrorHandler(IgnoreXError);
            }
            if (FilenameEncodingNeedsWarning(getenv("G_FILENAME_ENCODING")))
                fputs("WARNING: environment variable G_FILENAME_ENCODING set and it is not UTF-8\n", stderr);
            const StandaloneArguments arguments = ExamineArguments(argc, argv);
            if (arguments.action == StandaloneArguments::kVersion) {
                printf("%s\n", kStandaloneVersion);
                status = 0;
                return;
            }
            if (arguments.action == StandaloneArguments::kInvalidFile) {
                fputs("\nError: Invalid SWF file name\n\n", stderr);
                status = -1;
                return;
            }
            status = PlayInOuterFrame(glob, arguments);
        },
        [&] { aborted = true; });
    if (!entered || aborted || status == kAbandoned)
        return -1;
    g_source_remove(sigint);
    glob->Shutdown();
    return status;
}
