/* A wide-area link between two network namespaces, for bench/wan.sh.
 *
 * Creates a TUN device in each namespace and forwards packets between them.
 * Each direction is a link of its own: a packet waits behind a tail-drop
 * queue of one bandwidth-delay product (bytes), is serialised at the link
 * rate, then held for the one-way delay (half the round trip) before it is
 * written to the other side. The kernel here has neither netem nor fq, hence
 * this program. Rates count IP packets alone (no link-layer framing).
 *
 * Usage: wan_shaper NETNS_A NETNS_B DEVICE RATE_BIT_PER_S RTT_US
 *   NETNS_*: names under /run/netns; DEVICE: the TUN name in both.
 * Prints "ready" once both devices exist. Ends on SIGTERM or SIGINT and then
 * prints, per direction, the packets and bytes forwarded and dropped.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

/* Room for one packet read from a TUN: its MTU (1500) with margin. */
#define MAX_PACKET 2048
/* Bookkeeping kept in the ring beside each packet. */
typedef struct {
  int64_t due_ns; /* when it leaves the delay line */
  uint32_t len;
} Header;

typedef struct {
  int in, out;           /* TUN fds: read from in, write to out */
  unsigned char* ring;   /* packets in flight, oldest first */
  size_t size, head, tail, used;
  int64_t busy_until_ns; /* when the serialiser finishes what it holds */
  uint64_t packets, bytes, queue_drops, ring_drops, write_drops, max_backlog;
  int64_t late_ns_sum, late_ns_max; /* how far past its time each packet left */
  uint64_t late_100us, late_1ms;     /* packets that left that much late or more */
} Direction;

static volatile sig_atomic_t stop;
static void on_signal(int sig) { (void)sig; stop = 1; }

static double percent(uint64_t part, uint64_t whole) {
  return whole ? 100.0 * (double)part / (double)whole : 0.0;
}

static int64_t now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

static void die(const char* what) {
  fprintf(stderr, "wan_shaper: %s: %s\n", what, strerror(errno));
  exit(1);
}

/* Opens a TUN device named `dev` inside network namespace `netns`. */
static int open_tun(const char* netns, const char* dev) {
  char path[256];
  snprintf(path, sizeof path, "/run/netns/%s", netns);
  int ns = open(path, O_RDONLY | O_CLOEXEC);
  if (ns < 0) die(path);
  if (setns(ns, CLONE_NEWNET) != 0) die("setns");
  close(ns);
  int fd = open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) die("/dev/net/tun");
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  snprintf(ifr.ifr_name, IFNAMSIZ, "%s", dev);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) die("TUNSETIFF");
  return fd;
}

/* Ring records are a header then the packet, padded to 8 bytes; a record
 * never wraps (the unused tail of the ring is skipped). */
static size_t record_size(uint32_t len) { return (sizeof(Header) + len + 7) & ~(size_t)7; }

static Header* ring_at(Direction* d, size_t off) { return (Header*)(d->ring + off); }

/* Takes one packet that arrived at `now` into the link, or drops it. */
static void admit(Direction* d, const unsigned char* pkt, uint32_t len, int64_t now,
                  double ns_per_byte, int64_t delay_ns, uint64_t queue_limit) {
  int64_t start = d->busy_until_ns > now ? d->busy_until_ns : now;
  uint64_t backlog = (uint64_t)((double)(start - now) / ns_per_byte);
  if (backlog + len > queue_limit) {
    d->queue_drops++;
    return;
  }
  if (backlog + len > d->max_backlog) d->max_backlog = backlog + len;
  size_t need = record_size(len);
  size_t off = d->tail;
  if (off + need > d->size) { /* skip the tail end, marked as such */
    if (d->used + (d->size - off) + need > d->size) goto full;
    if (off + sizeof(Header) <= d->size) ring_at(d, off)->len = UINT32_MAX;
    d->used += d->size - off;
    off = 0;
  }
  if (d->used + need > d->size) goto full;
  int64_t done = start + (int64_t)((double)len * ns_per_byte);
  d->busy_until_ns = done;
  Header* h = ring_at(d, off);
  h->due_ns = done + delay_ns;
  h->len = len;
  memcpy(h + 1, pkt, len);
  d->tail = off + need;
  d->used += need;
  return;
full:
  d->ring_drops++;
}

/* Writes out every packet whose time has come; returns the next due time,
 * or INT64_MAX when none is in flight. */
static int64_t deliver(Direction* d, int64_t now) {
  while (d->used > 0) {
    if (d->head + sizeof(Header) > d->size || ring_at(d, d->head)->len == UINT32_MAX) {
      d->used -= d->size - d->head;
      d->head = 0;
      continue;
    }
    Header* h = ring_at(d, d->head);
    if (h->due_ns > now) return h->due_ns;
    if (write(d->out, h + 1, h->len) == (ssize_t)h->len) {
      d->packets++;
      d->bytes += h->len;
      int64_t late = now_ns() - h->due_ns;
      d->late_ns_sum += late;
      if (late > d->late_ns_max) d->late_ns_max = late;
      d->late_100us += late >= 100000;
      d->late_1ms += late >= 1000000;
    } else {
      d->write_drops++;
    }
    size_t n = record_size(h->len);
    d->head += n;
    d->used -= n;
    if (d->used == 0) d->head = d->tail = 0;
  }
  return INT64_MAX;
}

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: wan_shaper NETNS_A NETNS_B DEVICE RATE_BIT_PER_S RTT_US\n");
    return 2;
  }
  double rate = atof(argv[4]);
  double rtt_us = atof(argv[5]);
  if (rate <= 0 || rtt_us < 0) {
    fprintf(stderr, "wan_shaper: the rate must be positive and the round trip not negative\n");
    return 2;
  }
  double ns_per_byte = 8e9 / rate;
  int64_t delay_ns = (int64_t)(rtt_us * 1000 / 2);
  /* One bandwidth-delay product, but never less than a few full packets. */
  uint64_t queue_limit = (uint64_t)(rate / 8 * rtt_us / 1e6);
  if (queue_limit < 4 * 1500) queue_limit = 4 * 1500;

  int fd_a = open_tun(argv[1], argv[3]);
  int fd_b = open_tun(argv[2], argv[3]);

  /* The ring holds the queue plus what the delay line holds, with room for
   * the headers of small packets. */
  size_t ring = 2 * (queue_limit + (size_t)(rate / 8 * rtt_us / 2e6)) + (1 << 20);
  Direction dirs[2] = {{.in = fd_a, .out = fd_b, .size = ring},
                       {.in = fd_b, .out = fd_a, .size = ring}};
  for (int i = 0; i < 2; i++) {
    dirs[i].ring = malloc(ring);
    if (!dirs[i].ring) die("malloc");
  }

  /* Timers fire when asked, not up to 50 us later, and a busy machine
   * does not make packets wait for a processor: the shaper sleeps between
   * packets, so a real-time priority costs the others little. Without the
   * privilege it runs as it is. */
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  struct sched_param param = {.sched_priority = 10};
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) {
    fprintf(stderr, "wan_shaper: no real-time priority (%s); timing may suffer\n",
            strerror(errno));
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  printf("ready\n");
  fflush(stdout);

  unsigned char pkt[MAX_PACKET];
  struct pollfd pfd[2] = {{.fd = fd_a, .events = POLLIN}, {.fd = fd_b, .events = POLLIN}};
  while (!stop) {
    int64_t now = now_ns();
    int64_t next = INT64_MAX;
    for (int i = 0; i < 2; i++) {
      int64_t due = deliver(&dirs[i], now);
      if (due < next) next = due;
    }
    struct timespec wait, *timeout = NULL;
    if (next != INT64_MAX) {
      int64_t left = next - now_ns();
      if (left < 0) left = 0;
      wait.tv_sec = left / 1000000000;
      wait.tv_nsec = left % 1000000000;
      timeout = &wait;
    }
    int n = ppoll(pfd, 2, timeout, NULL);
    if (n < 0) {
      if (errno == EINTR) continue;
      die("ppoll");
    }
    if (n == 0) continue;
    now = now_ns();
    for (int i = 0; i < 2; i++) {
      if (!(pfd[i].revents & POLLIN)) continue;
      for (;;) {
        ssize_t len = read(dirs[i].in, pkt, sizeof pkt);
        if (len <= 0) break;
        admit(&dirs[i], pkt, (uint32_t)len, now, ns_per_byte, delay_ns, queue_limit);
      }
    }
  }
  const char* names[2] = {"a->b", "b->a"};
  for (int i = 0; i < 2; i++) {
    printf("%s: %llu packets, %llu bytes forwarded; %llu dropped at the queue, %llu for lack of "
           "room, %llu not written; largest backlog %llu bytes of %llu; sent %.1f us late on "
           "average, %.1f us at most, %.2f%% 0.1 ms late or more, %.2f%% 1 ms or more\n",
           names[i], (unsigned long long)dirs[i].packets, (unsigned long long)dirs[i].bytes,
           (unsigned long long)dirs[i].queue_drops, (unsigned long long)dirs[i].ring_drops,
           (unsigned long long)dirs[i].write_drops, (unsigned long long)dirs[i].max_backlog,
           (unsigned long long)queue_limit,
           dirs[i].packets ? (double)dirs[i].late_ns_sum / (double)dirs[i].packets / 1e3 : 0.0,
           (double)dirs[i].late_ns_max / 1e3, percent(dirs[i].late_100us, dirs[i].packets),
           percent(dirs[i].late_1ms, dirs[i].packets));
  }
  return 0;
}
