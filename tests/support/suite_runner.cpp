// Runs one part of a Qt Test suite as one CTest entry, within a time limit of its own below
// CTest's, and leaves nothing of it running.
//
//   tavrin_suite_runner <part>/<parts> <limit in s> <suite> [<launcher>...]
//
// The suite's test functions, as its own "-functions" lists them (so a new case is never
// missed), are dealt round to the parts; this part runs every <parts>-th of them, from the
// <part>-th on (a suite in one part runs whole), through the launcher words when there are any
// (a private session bus, for example). Its output passes through as it comes. When the part
// outlasts its limit, the runner says which case was running and after which result, ends the
// suite, and fails. Whatever the suite left running, even programs that left its process group
// or session (they are orphaned to this process, a subreaper), is named and ended before the
// runner ends.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void usage(const char *message)
{
    std::fprintf(stderr, "tavrin_suite_runner: %s\nusage: tavrin_suite_runner <part>/<parts> <limit in s> <suite> [<launcher>...]\n",
                 message);
    std::exit(2);
}

// Starts `argv` in a process group of its own, its output (both channels) into the returned
// pipe's read end.
pid_t spawn(const std::vector<std::string> &argv, int &output)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fds[1], STDOUT_FILENO);
        dup2(fds[1], STDERR_FILENO);
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        std::fprintf(stderr, "tavrin_suite_runner: cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(fds[1]);
    output = fds[0];
    return pid;
}

std::string commandLine(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string line, part;
    while (std::getline(file, part, '\0'))
        line += (line.empty() ? "" : " ") + part;
    if (line.empty()) { // a process on its way out has no command line left: its name
        std::ifstream name("/proc/" + std::to_string(pid) + "/comm");
        std::getline(name, line);
        line = "(" + line + ")";
    }
    return line;
}

std::optional<pid_t> parentOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t end = stat.rfind(')'); // the name may hold spaces and parentheses
    if (end == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(end + 2));
    char state = 0;
    pid_t parent = 0;
    if (!(rest >> state >> parent) || state == 'Z')
        return std::nullopt;
    return parent;
}

// Every living process under this one.
std::vector<pid_t> descendants()
{
    std::vector<std::pair<pid_t, pid_t>> all; // process, parent
    if (DIR *proc = opendir("/proc")) {
        while (dirent *entry = readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            if (const std::optional<pid_t> parent = parentOf(pid))
                all.emplace_back(pid, *parent);
        }
        closedir(proc);
    }
    std::vector<pid_t> found{getpid()};
    for (size_t i = 0; i < found.size(); ++i) {
        for (const auto &[pid, parent] : all) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

// The running suite under this process (under its launcher, when it has one).
std::optional<pid_t> suiteProcess(const std::string &suite)
{
    char *wanted = realpath(suite.c_str(), nullptr);
    if (!wanted)
        return std::nullopt;
    std::optional<pid_t> found;
    for (const pid_t pid : descendants()) {
        char exe[4096];
        const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
        if (length > 0 && std::string(exe, size_t(length)) == wanted) {
            found = pid;
            break;
        }
    }
    std::free(wanted);
    return found;
}

void reapAll()
{
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Names and ends what is left under this process: SIGTERM, and SIGKILL to what still runs
// after a grace.
void endWhatIsLeft(const std::string &suite)
{
    std::vector<pid_t> left = descendants();
    if (left.empty())
        return;
    std::fprintf(stderr, "tavrin_suite_runner: %s left %zu program(s) running, now ended:\n", suite.c_str(), left.size());
    for (const pid_t pid : left) {
        std::fprintf(stderr, "    %d %s\n", pid, commandLine(pid).c_str());
        kill(pid, SIGTERM);
    }
    const Clock::time_point killAt = Clock::now() + std::chrono::seconds(5);
    while (!(left = descendants()).empty()) {
        reapAll();
        if (Clock::now() > killAt) {
            for (const pid_t pid : left)
                kill(pid, SIGKILL);
        }
        usleep(50000);
    }
    reapAll();
}

// The suite's output, passed through, with the case that runs and the last result noted.
struct Progress
{
    std::string pending;
    std::string currentCase;
    std::string lastResult;
    Clock::time_point caseStarted;
    std::vector<std::pair<std::string, long long>> caseSeconds; // each case that ended, as it took

    void endCase()
    {
        if (!currentCase.empty())
            caseSeconds.emplace_back(currentCase, std::chrono::duration_cast<std::chrono::seconds>(
                                                      Clock::now() - caseStarted).count());
    }

    void take(const char *data, size_t size)
    {
        std::fwrite(data, 1, size, stdout);
        std::fflush(stdout);
        pending.append(data, size);
        size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            static const std::string entering = " entering";
            if (line.rfind("INFO   : ", 0) == 0 && line.size() > entering.size()
                && line.compare(line.size() - entering.size(), entering.size(), entering) == 0) {
                endCase();
                currentCase = line.substr(9, line.size() - 9 - entering.size());
                caseStarted = Clock::now();
            }
            else if (line.rfind("PASS   : ", 0) == 0 || line.rfind("FAIL!  : ", 0) == 0 || line.rfind("SKIP   : ", 0) == 0
                     || line.rfind("XFAIL  : ", 0) == 0)
                lastResult = line;
        }
    }
};

enum class Read { data, nothing, end };

// Reads what comes on `fd` within `waitMs`.
Read pump(int fd, int waitMs, Progress &progress)
{
    pollfd poller{fd, POLLIN, 0};
    if (poll(&poller, 1, waitMs) <= 0)
        return Read::nothing;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0)
        progress.take(buffer, size_t(got));
    if (got < 0 && errno == EINTR)
        return Read::nothing;
    return got > 0 ? Read::data : Read::end;
}

std::vector<std::string> listFunctions(const std::string &suite)
{
    int output = -1;
    const pid_t pid = spawn({suite, "-functions"}, output);
    if (pid < 0)
        usage("cannot start the suite");
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = read(output, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        text.append(buffer, size_t(std::max<ssize_t>(got, 0)));
    close(output);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tavrin_suite_runner: %s -functions failed:\n%s", suite.c_str(), text.c_str());
        std::exit(1);
    }
    std::vector<std::string> functions;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 2 && line.compare(line.size() - 2, 2, "()") == 0)
            functions.push_back(line.substr(0, line.size() - 2));
    }
    return functions;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4)
        usage("too few arguments");
    int part = 0, parts = 0;
    if (std::sscanf(argv[1], "%d/%d", &part, &parts) != 2 || parts < 1 || part < 1 || part > parts)
        usage("the part is not <part>/<parts>");
    const int limitSeconds = std::atoi(argv[2]);
    if (limitSeconds <= 0)
        usage("the limit is not a number of seconds");
    const std::string suite = argv[3];
    std::vector<std::string> command(argv + 4, argv + argc);

    // Orphans of the suite (a daemon that forked away, a program whose parent was cut) come here.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> functions = listFunctions(suite);
    command.push_back(suite);
    command.push_back("-v1"); // "entering" before each function: the case that runs
    // A suite in one part runs whole, whatever its list says.
    size_t chosen = parts == 1 ? functions.size() : 0;
    for (size_t i = size_t(part - 1); parts > 1 && i < functions.size(); i += size_t(parts), ++chosen)
        command.push_back(functions[i]);
    if (parts > 1 && chosen == 0) {
        std::printf("tavrin_suite_runner: part %d/%d of %s has no test function (it has %zu)\n", part, parts,
                    suite.c_str(), functions.size());
        return 0;
    }

    int output = -1;
    const pid_t pid = spawn(command, output);
    if (pid < 0)
        usage("cannot start the suite");
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + std::chrono::seconds(limitSeconds);
    Progress progress;
    int status = 0;
    bool ranOut = false;
    for (;;) {
        pump(output, 200, progress);
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (!ranOut && Clock::now() > deadline) {
            ranOut = true;
            std::fprintf(stderr,
                         "\ntavrin_suite_runner: part %d/%d of %s ran out of its %d s in %s, after \"%s\"; "
                         "the suite is ended, with what it started\n",
                         part, parts, suite.c_str(), limitSeconds,
                         progress.currentCase.empty() ? "its start" : progress.currentCase.c_str(),
                         progress.lastResult.c_str());
            // The suite itself first: Qt Test prints its stack (through gdb) before it ends.
            const pid_t target = suiteProcess(suite).value_or(pid);
            kill(target, SIGTERM);
            const Clock::time_point traced = Clock::now() + std::chrono::seconds(60);
            while (parentOf(target) && Clock::now() < traced)
                pump(output, 200, progress);
            kill(-pid, SIGTERM);
        }
        if (ranOut && Clock::now() > deadline + std::chrono::seconds(75))
            kill(-pid, SIGKILL);
    }
    // The rest of its output; programs it left may hold the pipe open, so only what is there
    // until they have ended.
    while (pump(output, 100, progress) == Read::data) {
    }
    endWhatIsLeft(suite);
    while (pump(output, 100, progress) == Read::data) {
    }
    close(output);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started).count();
    std::printf("tavrin_suite_runner: part %d/%d of %s (%zu of %zu functions) took %lld s:", part, parts,
                suite.c_str(), chosen, functions.size(), static_cast<long long>(seconds));
    if (!ranOut)
        progress.endCase();
    for (const auto &[name, took] : progress.caseSeconds)
        std::printf(" %s %lld s;", name.c_str(), took);
    std::printf("\n");
    if (ranOut)
        return 1;
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
