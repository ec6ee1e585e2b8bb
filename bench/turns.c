/* Runs two commands in turns, COUNT times each, one run of the one after one
 * of the other, and prints the median wall time of each in seconds and the
 * median of each one's peak resident memory in KiB, then the median CPU time
 * of each (user and system, its own and its children's) in seconds:
 *   turns COUNT COMMAND-A... -- COMMAND-B...
 * A word "<FILE" of a command is its standard input, ">FILE" its standard
 * output, "2>&1" its standard error to the same; the rest are /dev/null.
 * A machine drifts by more from one moment to the next than the two
 * commands differ, so each pair of runs sees the same moment; and no shell
 * starts between the clock's two reads.                                    */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

struct command {
    char** argv;
    posix_spawn_file_actions_t actions;
    double* times;
    long* peaks;
    double* cpus;
};

/* Takes the redirections out of the words up to the end (a NULL). */
static void prepare(struct command* command, char** words, int count)
{
    posix_spawn_file_actions_init(&command->actions);
    const char* in = "/dev/null";
    const char* out = "/dev/null";
    int joined = 0, kept = 0;
    for (char** word = words; *word != NULL; ++word) {
        if ((*word)[0] == '<')
            in = *word + 1;
        else if ((*word)[0] == '>')
            out = *word + 1;
        else if (strcmp(*word, "2>&1") == 0)
            joined = 1;
        else
            words[kept++] = *word;
    }
    words[kept] = NULL;
    posix_spawn_file_actions_addopen(&command->actions, 0, in, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&command->actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (joined)
        posix_spawn_file_actions_adddup2(&command->actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&command->actions, 2, "/dev/null", O_WRONLY, 0);
    command->argv = words;
    command->times = malloc(sizeof(double) * (size_t)count);
    command->peaks = malloc(sizeof(long) * (size_t)count);
    command->cpus = malloc(sizeof(double) * (size_t)count);
    if (command->times == NULL || command->peaks == NULL || command->cpus == NULL || kept == 0)
        exit(2);
}

static void run(struct command* command, int index)
{
    struct timespec start, end;
    struct rusage usage;
    pid_t pid;
    int status;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, command->argv[0], &command->actions, NULL, command->argv, environ) != 0 ||
        wait4(pid, &status, 0, &usage) != pid) {
        perror(command->argv[0]);
        exit(1);
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (index >= 0) {
        command->times[index] = (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
        command->peaks[index] = usage.ru_maxrss;
        command->cpus[index] = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                               (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
}

static int by_time(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

static int by_size(const void* a, const void* b)
{
    long x = *(const long*)a, y = *(const long*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char* argv[])
{
    int split = 2;
    while (split < argc && strcmp(argv[split], "--") != 0)
        ++split;
    int count = argc > 1 ? atoi(argv[1]) : 0;
    if (count <= 0 || split == 2 || split >= argc - 1)
        return 2;
    argv[split] = NULL;
    struct command a, b;
    prepare(&a, argv + 2, count);
    prepare(&b, argv + split + 1, count);
    for (int warm = 0; warm < 3; ++warm)
        run(&a, -1), run(&b, -1);
    for (int index = 0; index < count; ++index)
        run(&a, index), run(&b, index);
    qsort(a.times, (size_t)count, sizeof(double), by_time);
    qsort(b.times, (size_t)count, sizeof(double), by_time);
    qsort(a.peaks, (size_t)count, sizeof(long), by_size);
    qsort(b.peaks, (size_t)count, sizeof(long), by_size);
    qsort(a.cpus, (size_t)count, sizeof(double), by_time);
    qsort(b.cpus, (size_t)count, sizeof(double), by_time);
    printf("%.9f %.9f %ld %ld %.6f %.6f\n", a.times[count / 2], b.times[count / 2], a.peaks[count / 2],
           b.peaks[count / 2], a.cpus[count / 2], b.cpus[count / 2]);
    return 0;
}
