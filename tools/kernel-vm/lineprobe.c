// SPDX-License-Identifier: MIT
// The virtual machine's own probe of the kernel's GPIO character device and of a terminal, so
// that the cases can watch the program without changing it:
//
//   lineprobe find LABEL                 prints /dev/gpiochipN of the chip labelled LABEL
//   lineprobe info CHIP                  one line per requested line: OFFSET "CONSUMER" FLAGS
//   lineprobe watch CHIP FIRST LAST      prints each request, release and change of those lines
//                                        ("requested 24 \"consumer\""), until SIGTERM
//   lineprobe hold CHIP OFFSET CONSUMER  holds a line as an input until SIGTERM
//   lineprobe edges CHIP OFFSET N MS     waits up to MS ms for N edge events on a line and prints
//                                        them; status 0 when N came
//   lineprobe now                        prints CLOCK_MONOTONIC in ns
//   lineprobe keys DEVICE                prints each key event of an input device
//                                        ("key CODE VALUE"), until SIGTERM
//   lineprobe terminal LOG OUT PROGRAM ARGS...
//                                        runs PROGRAM on a terminal of its own (its controlling
//                                        terminal and standard input), copying what the terminal
//                                        shows to the file LOG; standard output goes to the file
//                                        OUT, or with OUT "-" to the terminal. SIGINT types
//                                        Ctrl-C on that terminal, SIGTERM is passed on; the
//                                        status is PROGRAM's (128 + N for signal N)
//
// Every line printed is written at once (standard output unbuffered).
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <linux/input.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stopping;
static volatile pid_t child;

static void onStop(int signal) {
    stopping = 1;
    if (child > 0) {
        kill(child, signal);
    }
}

static void catchStops(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onStop;
    sigaction(SIGTERM, &action, NULL);
    sigaction(SIGINT, &action, NULL);
}

static int openChip(const char* path) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "lineprobe: %s: %s\n", path, strerror(errno));
        exit(2);
    }
    return fd;
}

static int find(const char* label) {
    DIR* dev = opendir("/dev");
    struct dirent* entry;
    while (dev != NULL && (entry = readdir(dev)) != NULL) {
        if (strncmp(entry->d_name, "gpiochip", 8) != 0) {
            continue;
        }
        char path[300];
        snprintf(path, sizeof path, "/dev/%s", entry->d_name);
        const int fd = openChip(path);
        struct gpiochip_info info;
        memset(&info, 0, sizeof info);
        const int got = ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &info);
        close(fd);
        if (got == 0 && strncmp(info.label, label, sizeof info.label) == 0) {
            printf("%s\n", path);
            return 0;
        }
    }
    fprintf(stderr, "lineprobe: no chip labelled %s\n", label);
    return 1;
}

static void printFlags(unsigned long long flags) {
    static const struct {
        unsigned long long flag;
        const char* name;
    } names[] = {
        {GPIO_V2_LINE_FLAG_INPUT, "input"},
        {GPIO_V2_LINE_FLAG_OUTPUT, "output"},
        {GPIO_V2_LINE_FLAG_ACTIVE_LOW, "active-low"},
        {GPIO_V2_LINE_FLAG_EDGE_RISING, "rising"},
        {GPIO_V2_LINE_FLAG_EDGE_FALLING, "falling"},
        {GPIO_V2_LINE_FLAG_BIAS_PULL_UP, "pull-up"},
        {GPIO_V2_LINE_FLAG_BIAS_PULL_DOWN, "pull-down"},
        {GPIO_V2_LINE_FLAG_BIAS_DISABLED, "bias-disabled"},
    };
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        if ((flags & names[i].flag) != 0) {
            printf(" %s", names[i].name);
        }
    }
}

static int info(const char* chip) {
    const int fd = openChip(chip);
    struct gpiochip_info chipInfo;
    if (ioctl(fd, GPIO_GET_CHIPINFO_IOCTL, &chipInfo) != 0) {
        perror("lineprobe: chip info");
        return 2;
    }
    for (unsigned offset = 0; offset < chipInfo.lines; ++offset) {
        struct gpio_v2_line_info line;
        memset(&line, 0, sizeof line);
        line.offset = offset;
        if (ioctl(fd, GPIO_V2_GET_LINEINFO_IOCTL, &line) != 0) {
            perror("lineprobe: line info");
            return 2;
        }
        if ((line.flags & GPIO_V2_LINE_FLAG_USED) != 0) {
            printf("%u \"%s\"", offset, line.consumer);
            printFlags(line.flags);
            printf("\n");
        }
    }
    return 0;
}

static int watch(const char* chip, unsigned first, unsigned last) {
    const int fd = openChip(chip);
    for (unsigned offset = first; offset <= last; ++offset) {
        struct gpio_v2_line_info line;
        memset(&line, 0, sizeof line);
        line.offset = offset;
        if (ioctl(fd, GPIO_V2_GET_LINEINFO_WATCH_IOCTL, &line) != 0) {
            perror("lineprobe: watch");
            return 2;
        }
        printf("now %u \"%s\"\n", offset,
               (line.flags & GPIO_V2_LINE_FLAG_USED) != 0 ? line.consumer : "");
    }
    printf("watching\n");
    catchStops();
    while (!stopping) {
        struct gpio_v2_line_info_changed change;
        const ssize_t got = read(fd, &change, sizeof change);
        if (got != (ssize_t)sizeof change) {
            if (got < 0 && errno == EINTR) {
                continue;
            }
            perror("lineprobe: watch read");
            return 2;
        }
        const char* what = change.event_type == GPIO_V2_LINE_CHANGED_REQUESTED  ? "requested"
                           : change.event_type == GPIO_V2_LINE_CHANGED_RELEASED ? "released"
                                                                                : "changed";
        printf("%s %u \"%s\"", what, change.info.offset, change.info.consumer);
        printFlags(change.info.flags);
        printf("\n");
    }
    return 0;
}

static int request(const char* chip, unsigned offset, const char* consumer,
                   unsigned long long flags) {
    const int fd = openChip(chip);
    struct gpio_v2_line_request line;
    memset(&line, 0, sizeof line);
    line.offsets[0] = offset;
    line.num_lines = 1;
    line.config.flags = flags;
    line.event_buffer_size = 64;
    snprintf(line.consumer, sizeof line.consumer, "%s", consumer);
    if (ioctl(fd, GPIO_V2_GET_LINE_IOCTL, &line) != 0) {
        fprintf(stderr, "lineprobe: request of line %u: %s\n", offset, strerror(errno));
        exit(2);
    }
    close(fd);
    return line.fd;
}

static int hold(const char* chip, unsigned offset, const char* consumer) {
    catchStops();
    const int fd = request(chip, offset, consumer, GPIO_V2_LINE_FLAG_INPUT);
    printf("holding %u\n", offset);
    while (!stopping) {
        pause();
    }
    close(fd);
    return 0;
}

// The level a free line sits at, read as an input without a bias of its own (the pull it has).
static int level(const char* chip, unsigned offset) {
    const int fd = request(chip, offset, "lineprobe", GPIO_V2_LINE_FLAG_INPUT);
    struct gpio_v2_line_values values;
    memset(&values, 0, sizeof values);
    values.mask = 1;
    if (ioctl(fd, GPIO_V2_LINE_GET_VALUES_IOCTL, &values) != 0) {
        fprintf(stderr, "lineprobe: level of line %u: %s\n", offset, strerror(errno));
        return 2;
    }
    printf("%u\n", (unsigned)(values.bits & 1));
    close(fd);
    return 0;
}

static long long nowMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int edges(const char* chip, unsigned offset, unsigned wanted, int timeoutMs) {
    const int fd = request(
        chip, offset, "lineprobe",
        GPIO_V2_LINE_FLAG_INPUT | GPIO_V2_LINE_FLAG_EDGE_RISING | GPIO_V2_LINE_FLAG_EDGE_FALLING);
    printf("listening %u\n", offset);
    const long long end = nowMs() + timeoutMs;
    unsigned seen = 0;
    while (seen < wanted) {
        const long long left = end - nowMs();
        struct pollfd ready = {.fd = fd, .events = POLLIN};
        if (left <= 0 || poll(&ready, 1, (int)left) <= 0) {
            break;
        }
        struct gpio_v2_line_event event;
        if (read(fd, &event, sizeof event) != (ssize_t)sizeof event) {
            perror("lineprobe: event read");
            return 2;
        }
        ++seen;
        printf("%s %u seqno %u\n",
               event.id == GPIO_V2_LINE_EVENT_RISING_EDGE ? "rising" : "falling", event.offset,
               event.line_seqno);
    }
    printf("events %u of %u\n", seen, wanted);
    return seen == wanted ? 0 : 1;
}

static int keys(const char* device) {
    const int fd = open(device, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fprintf(stderr, "lineprobe: %s: %s\n", device, strerror(errno));
        return 2;
    }
    catchStops();
    printf("reading %s\n", device);
    struct input_event event;
    while (!stopping) {
        const ssize_t got = read(fd, &event, sizeof event);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got != (ssize_t)sizeof event) {
            perror("lineprobe: input event read");
            return 2;
        }
        if (event.type == EV_KEY) {
            printf("key %u %d\n", event.code, event.value);
        }
    }
    return 0;
}

// Ctrl-C as a terminal gives it: the interrupt character typed on the program's terminal.
static volatile sig_atomic_t interruptAsked;
static void onInterrupt(int signal) {
    (void)signal;
    interruptAsked = 1;
}

static int terminal(const char* log, const char* out, char** program) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        perror("lineprobe: terminal");
        return 2;
    }
    const int copy = open(log, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (copy < 0) {
        perror(log);
        return 2;
    }
    const int file = out != NULL ? open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    if (out != NULL && file < 0) {
        perror(out);
        return 2;
    }
    const char* name = ptsname(master);
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, NULL);
    action.sa_handler = onStop;
    sigaction(SIGTERM, &action, NULL);
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own with the terminal as its controlling terminal, so that the
        // interrupt character reaches it; the signals as a login shell leaves them.
        setsid();
        const int slave = open(name, O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            _exit(127);
        }
        // The program's bytes as it writes them: no newline translation.
        struct termios settings;
        if (tcgetattr(slave, &settings) == 0) {
            settings.c_oflag &= ~(tcflag_t)OPOST;
            tcsetattr(slave, TCSANOW, &settings);
        }
        dup2(slave, STDIN_FILENO);
        dup2(file >= 0 ? file : slave, STDOUT_FILENO);
        close(slave);
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        execvp(program[0], program);
        _exit(127);
    }
    child = pid;
    if (file >= 0) {
        close(file);
    }
    char buffer[4096];
    for (;;) {
        if (interruptAsked) {
            interruptAsked = 0;
            struct termios settings;
            char interrupt = 3;
            if (tcgetattr(master, &settings) == 0) {
                interrupt = (char)settings.c_cc[VINTR];
            }
            if (write(master, &interrupt, 1) != 1) {
                perror("lineprobe: typing Ctrl-C");
            }
        }
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got > 0) {
            if (write(copy, buffer, (size_t)got) != got) {
                perror(log);
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;  // EIO: the program's side of the terminal is closed
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        printf("ended by signal %d\n", WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

int main(int argc, char** argv) {
    setvbuf(stdout, NULL, _IONBF, 0);
    const char* command = argc > 1 ? argv[1] : "";
    if (strcmp(command, "find") == 0 && argc == 3) {
        return find(argv[2]);
    }
    if (strcmp(command, "info") == 0 && argc == 3) {
        return info(argv[2]);
    }
    if (strcmp(command, "watch") == 0 && argc == 5) {
        return watch(argv[2], (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]));
    }
    if (strcmp(command, "hold") == 0 && argc == 5) {
        return hold(argv[2], (unsigned)atoi(argv[3]), argv[4]);
    }
    if (strcmp(command, "level") == 0 && argc == 4) {
        return level(argv[2], (unsigned)atoi(argv[3]));
    }
    if (strcmp(command, "edges") == 0 && argc == 6) {
        return edges(argv[2], (unsigned)atoi(argv[3]), (unsigned)atoi(argv[4]), atoi(argv[5]));
    }
    if (strcmp(command, "now") == 0 && argc == 2) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        printf("%lld\n", (long long)now.tv_sec * 1000000000 + now.tv_nsec);
        return 0;
    }
    if (strcmp(command, "keys") == 0 && argc == 3) {
        return keys(argv[2]);
    }
    if (strcmp(command, "terminal") == 0 && argc >= 5) {
        const char* out = strcmp(argv[3], "-") == 0 ? NULL : argv[3];
        return terminal(argv[2], out, argv + 4);
    }
    fprintf(stderr,
            "usage: lineprobe find|info|watch|hold|level|edges|now|keys|terminal ... (see its "
            "source)\n");
    return 2;
}
