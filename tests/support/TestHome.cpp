// Every test program runs in a home of its own: before main, HOME and the
// XDG config, data, cache and runtime folders are pointed into a fresh
// temporary folder, which goes again when the program ends. So no test reads
// or writes the files of the user who runs it (the program's profile under
// ~/.config, its Settings.xml under ~/.local/share), and test programs that
// run side by side never share a profile: one could otherwise pick up
// another's output folder, which disappears with that test.
//
// Compiled into each test program (the test support library hands it to
// every program that links it).
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class OwnHome {
public:
    OwnHome()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/paperlane-home-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort(); // Running on in the user's own home is worse than not running.
        m_root = pattern;
        m_owner = getpid();
        setenv("HOME", m_root.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
            std::string folder = m_root + "/" + name;
            mkdir(folder.c_str(), 0700);
            setenv(name, folder.c_str(), 1);
        }
    }
    ~OwnHome()
    {
        // A child made by fork (a crash test) leaves the folder to its parent.
        if (getpid() != m_owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

private:
    std::string m_root;
    pid_t m_owner = 0;
};

const OwnHome ownHome;

} // namespace
