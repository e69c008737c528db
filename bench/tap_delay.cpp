/// \file tap_delay.cpp
/// A delayed link between two tap devices: floyd_tap_delay TAP_A TAP_B MICROSECONDS. Every frame
/// read from one tap is written to the other once the delay has passed since it was read; each
/// direction has a thread of its own that sleeps in ppoll until the next frame is due or arrives.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

// Room for the largest frame a tap of MTU up to 9000 hands over.
static const int FrameBytes = 9216;

// Frames held at once in one direction: at 1 ms and some 400 MB/s of 1514-byte frames, about 270.
static const int QueueFrames = 4096;

// Frames read in one direction and not yet written, oldest first, in a ring. A frame never leaves
// before it is due; it leaves as late as the thread wakes after that (some 50 us on this machine).
struct FrameQueue {
  std::vector<char> Bytes;
  std::vector<int> Lengths;
  std::vector<long long> DueNs;
  int Head;
  int Count;
};

static long long NowNs() {
  timespec Now{};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return Now.tv_sec * 1000000000LL + Now.tv_nsec;
}

static int OpenTap(const char* name) {
  const int Fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK);
  if (Fd < 0) return -1;
  ifreq Request{};
  Request.ifr_flags = IFF_TAP | IFF_NO_PI;
  strncpy(Request.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(Fd, TUNSETIFF, &Request) < 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

static char* SlotBytes(FrameQueue& queue, int slot) { return queue.Bytes.data() + static_cast<size_t>(slot) * FrameBytes; }

// Reads every frame waiting on fd while there is room, each due delayNs from now.
static void ReadFrames(int fd, FrameQueue& queue, long long delayNs) {
  while (queue.Count < QueueFrames) {
    const int Slot = (queue.Head + queue.Count) % QueueFrames;
    const ssize_t Length = read(fd, SlotBytes(queue, Slot), FrameBytes);
    if (Length <= 0) return;
    queue.Lengths[Slot] = static_cast<int>(Length);
    queue.DueNs[Slot] = NowNs() + delayNs;
    queue.Count++;
  }
}

// Writes the frames that are due. A frame the tap refuses for now stays first in line.
static void WriteDueFrames(int fd, FrameQueue& queue) {
  while (queue.Count > 0 && queue.DueNs[queue.Head] <= NowNs()) {
    if (write(fd, SlotBytes(queue, queue.Head), queue.Lengths[queue.Head]) < 0 && errno == EAGAIN) return;
    queue.Head = (queue.Head + 1) % QueueFrames;
    queue.Count--;
  }
}

// Sleeps until a frame arrives on fromFd (when there is room for it), the first frame in line is
// due, or toFd takes frames again after it refused one.
static void AwaitEvent(int fromFd, int toFd, const FrameQueue& queue) {
  pollfd Waits[2] = {{fromFd, static_cast<short>(queue.Count < QueueFrames ? POLLIN : 0), 0}, {toFd, 0, 0}};
  if (queue.Count == 0) {
    ppoll(Waits, 2, nullptr, nullptr);
    return;
  }
  const long long Left = queue.DueNs[queue.Head] - NowNs();
  if (Left <= 0) Waits[1].events = POLLOUT;
  const timespec Timeout{Left > 0 ? Left / 1000000000LL : 0, Left > 0 ? Left % 1000000000LL : 0};
  ppoll(Waits, 2, &Timeout, nullptr);
}

[[noreturn]] static void ForwardFrames(int fromFd, int toFd, long long delayNs) {
  FrameQueue Queue{std::vector<char>(static_cast<size_t>(QueueFrames) * FrameBytes), std::vector<int>(QueueFrames),
                   std::vector<long long>(QueueFrames), 0, 0};
  for (;;) {
    AwaitEvent(fromFd, toFd, Queue);
    ReadFrames(fromFd, Queue, delayNs);
    WriteDueFrames(toFd, Queue);
  }
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: floyd_tap_delay TAP_A TAP_B MICROSECONDS\n");
    return 1;
  }
  const int TapA = OpenTap(argv[1]);
  const int TapB = OpenTap(argv[2]);
  if (TapA < 0 || TapB < 0) {
    perror("floyd_tap_delay: cannot attach to the taps");
    return 1;
  }
  // Wake-ups within a microsecond of the frame's time, not the default 50.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  const long long DelayNs = static_cast<long long>(atof(argv[3]) * 1000.0);
  std::thread(ForwardFrames, TapB, TapA, DelayNs).detach();
  ForwardFrames(TapA, TapB, DelayNs);
}
