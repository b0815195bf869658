// The least a program that shows the menu must do, for the start-up
// benchmark to measure beside the program: take the terminal's modes as the
// program does, write the bytes of a screen recorded from it in one write,
// and wait for a key.
//
// Usage: replay_screen FILE
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

char g_screen[1 << 16];

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  ssize_t size = fd < 0 ? -1 : read(fd, g_screen, sizeof g_screen);
  if (size <= 0) return 2;
  struct termios caller, modes;
  if (tcgetattr(STDIN_FILENO, &caller) != 0) return 1;
  modes = caller;
  modes.c_lflag &= ~(ICANON | ECHO | IEXTEN);
  modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR);
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  ssize_t written = write(STDOUT_FILENO, g_screen, static_cast<size_t>(size));
  char key;
  ssize_t got = read(STDIN_FILENO, &key, 1);
  tcsetattr(STDIN_FILENO, TCSADRAIN, &caller);
  return written == size && got >= 0 ? 0 : 1;
}
