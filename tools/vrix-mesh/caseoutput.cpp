/*
 * Stores a meshing result on disk as an OpenFOAM case and runs checkMesh on a case as a child
 * process. The mesh files and the fixed system files go through one helper, and the first error
 * text ends the writing, leaving the files finished before it in place. The check collects the
 * child's output and error streams through a single pipe and judges the run by that text.
 */
#include "caseoutput.h"

#include "meshing/native/stlinput.h"
#include "meshing/native/writers.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vrix::tools {

namespace fs = std::filesystem;

namespace {

std::string writeFile(const fs::path& path, const std::function<bool(std::ostream&)>& write)
{
    // The temporary is a sibling of the target ("points" becomes "points.writing"), so the rename
    // stays in one folder and can replace an older file in a single step.
    const fs::path temporary = path.string() + ".writing";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out || !write(out)) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return "Cannot write " + path.string();
        }
        // Buffered data may reach the disk only on close, so a full disk can show up here. The
        // stream is tested again before the rename, or a truncated file could replace a good one.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return "Cannot finish " + path.string();
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error)
        return "Cannot replace " + path.string() + ": " + error.message();
    return {};
}

}  // namespace

std::string writeCase(const fs::path& caseDir, const meshing::Result& result)
{
    const fs::path polyMesh = caseDir / "constant" / "polyMesh";
    const fs::path system = caseDir / "system";
    std::error_code error;
    fs::create_directories(polyMesh, error);
    if (!error)
        fs::create_directories(system, error);
    if (error)
        return "Cannot create " + caseDir.string() + ": " + error.message();
    for (const char* object : {"points", "faces", "owner", "neighbour", "boundary"}) {
        const std::string message = writeFile(polyMesh / object, [&](std::ostream& out) {
            return meshing::writePolyMeshFile(out, result, object);
        });
        if (!message.empty())
            return message;
    }
    const std::pair<const char*, const char*> stubs[] = {
        {"controlDict", meshing::kNativeControlDict},
        {"fvSchemes", meshing::kNativeFvSchemes},
        {"fvSolution", meshing::kNativeFvSolution}};
    for (const auto& [name, text] : stubs) {
        const std::string message = writeFile(system / name, [text = text](std::ostream& out) {
            out << text;
            out.flush();
            return bool(out);
        });
        if (!message.empty())
            return message;
    }
    return {};
}

// Child output is appended and the verdict searches the whole string, so pass `output` in empty.
bool runCheckMesh(const fs::path& caseDir, std::string& output)
{
    int channel[2];
    if (pipe(channel) != 0) {
        output = "Cannot start checkMesh.\n";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child runs these actions in order: the pipe's write end may be closed only after both
    // streams are duplicated from it.
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[1]);

    std::vector<std::string> environment;
    bool hasProjectDir = false;
    for (char** e = environ; *e; ++e) {
        environment.emplace_back(*e);
        hasProjectDir = hasProjectDir || std::strncmp(*e, "WM_PROJECT_DIR=", 15) == 0;
    }
    if (!hasProjectDir)
        environment.emplace_back("WM_PROJECT_DIR=/usr/share/openfoam");
    // These pointers refer into the strings of `environment`, which must not grow or change from
    // here until the spawn.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string program = "/usr/bin/checkMesh";
    std::string name = "checkMesh";
    std::string caseOption = "-case";
    std::string casePath = caseDir.string();
    char* argv[] = {name.data(), caseOption.data(), casePath.data(), nullptr};
    pid_t pid = 0;
    // posix_spawn returns its error number directly, which is why strerror gets `spawned` and not
    // errno.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, otherwise the read loop would never see end of file.
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        output = "Cannot start " + program + ": " + std::strerror(spawned) + "\n";
        return false;
    }
    char buffer[65536];
    // Reading to the end comes before waitpid: a child blocked on a full pipe would never exit.
    for (;;) {
        const ssize_t n = read(channel[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, std::size_t(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // checkMesh exits 0 even when checks fail: its verdict is the text.
    return WIFEXITED(status) && output.find("\nMesh OK.") != std::string::npos;
}

}  // namespace vrix::tools
