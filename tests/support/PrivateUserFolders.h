#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vornel::test
{
/** Points HOME and the XDG base folders at fresh folders of this process for its whole run, so
    that nothing it or a program it starts writes (settings, caches, the dconf cache of the
    framework's gsettings query, a hosted plug-in's files) lands in the user's folders. Removed,
    with all inside, at the end. Make it first in main(), before the framework or a plug-in starts.
    Plain C++, as some host programs do not link the framework. */
class ScopedPrivateUserFolders
{
public:
    ScopedPrivateUserFolders()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vornel-user.XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            return; // the user's folders stay; the tests that need their own make them
        root = pattern;

        const std::pair<const char*, const char*> folders[] {
            { "HOME", "home" },
            { "XDG_CONFIG_HOME", "config" },
            { "XDG_CACHE_HOME", "cache" },
            { "XDG_DATA_HOME", "data" },
            { "XDG_STATE_HOME", "state" },
            { "XDG_RUNTIME_DIR", "runtime" },
        };
        for (const auto& [variable, name] : folders)
        {
            const auto folder = root / name;
            std::error_code ignored;
            std::filesystem::create_directory (folder, ignored);
            ::setenv (variable, folder.c_str(), 1);
        }
        // A runtime folder must be the user's alone.
        std::error_code ignored;
        std::filesystem::permissions (root / "runtime", std::filesystem::perms::owner_all, ignored);
    }

    ~ScopedPrivateUserFolders()
    {
        std::error_code ignored;
        if (! root.empty())
            std::filesystem::remove_all (root, ignored);
    }

    ScopedPrivateUserFolders (const ScopedPrivateUserFolders&) = delete;
    ScopedPrivateUserFolders& operator= (const ScopedPrivateUserFolders&) = delete;

private:
    std::filesystem::path root;
};
} // namespace vornel::test
