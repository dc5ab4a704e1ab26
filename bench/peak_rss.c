/* Runs a command and reports the peak resident size of each of its processes on its own:
 * one line "KB PATH" per process (PATH its program), written to REPORT once the command
 * has ended. Every process of the command's tree is traced only to be stopped once as it
 * exits, when its memory is still there to be read (VmHWM); a parent's figure therefore
 * never includes its children's, as a wait status's maximum would.
 * Exits with the command's status (128 + the signal when a signal ended it).
 * Usage: peak_rss REPORT COMMAND [ARG...] */
#define _GNU_SOURCE
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

struct proc { pid_t tgid; long kb; char exe[512]; };

static struct proc procs[4096];
static size_t nprocs;
static pid_t seen[8192];
static size_t nseen;

/* A thread that stops for the first time is a new tracee: its start stop is no signal of
 * the command's. */
static int first_stop(pid_t pid) {
    for (size_t i = 0; i < nseen; i++)
        if (seen[i] == pid) return 0;
    if (nseen < sizeof seen / sizeof *seen) seen[nseen++] = pid;
    return 1;
}

static void record_exit(pid_t pid) {
    char path[64], line[256], exe[512];
    long kb = -1;
    pid_t tgid = pid;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f) return;
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, "Tgid:", 5) == 0) tgid = (pid_t)atol(line + 5);
        if (strncmp(line, "VmHWM:", 6) == 0) kb = atol(line + 6);
    }
    fclose(f);
    if (kb < 0) return;
    snprintf(path, sizeof path, "/proc/%d/exe", (int)pid);
    ssize_t n = readlink(path, exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    for (size_t i = 0; i < nprocs; i++)
        if (procs[i].tgid == tgid) {
            if (kb > procs[i].kb) procs[i].kb = kb;
            return;
        }
    if (nprocs == sizeof procs / sizeof *procs) return;
    procs[nprocs].tgid = tgid;
    procs[nprocs].kb = kb;
    strcpy(procs[nprocs].exe, exe);
    nprocs++;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: peak_rss REPORT COMMAND [ARG...]\n");
        return 2;
    }
    pid_t child = fork();
    if (child < 0) return 2;
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, 0, 0);
        raise(SIGSTOP);
        execvp(argv[2], argv + 2);
        perror(argv[2]);
        _exit(127);
    }
    int status, result = 2;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return 2;
    first_stop(child);
    long options = PTRACE_O_TRACEEXIT | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                   PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, 0, options) != 0) {
        perror("peak_rss: ptrace");
        kill(child, SIGKILL);
        return 2;
    }
    ptrace(PTRACE_CONT, child, 0, 0);
    for (;;) {
        pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break; /* no tracee left */
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        int sig = WSTOPSIG(status), event = status >> 16, deliver = 0;
        if (event == PTRACE_EVENT_EXIT)
            record_exit(pid);
        else if (event == 0 && !(sig == SIGSTOP && first_stop(pid)))
            deliver = sig;
        first_stop(pid);
        ptrace(PTRACE_CONT, pid, 0, deliver);
    }
    FILE *out = fopen(argv[1], "w");
    if (!out) return 2;
    for (size_t i = 0; i < nprocs; i++) fprintf(out, "%ld %s\n", procs[i].kb, procs[i].exe);
    fclose(out);
    return result;
}
