// Serial lines: the settings text (defaults, every field and its refusal,
// paths that hold ":" themselves) and the terminal settings it gives a line.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/posix/serial_port.h"
#include "common/posix/serial_settings.h"
#include "tests/support/failure_of.h"

namespace {

using posix::serial_settings;
using tarv::testing::failure_of;

// The default arguments are what the parser must fill in when a field is left out: 9600 baud, 8N1,
// no flow control. A table row therefore spells out only what its text changes.
serial_settings line(std::string device, unsigned baud = 9600, unsigned data_bits = 8, char parity = 'N',
                     unsigned stop_bits = 1, bool rtscts = false, bool xonxoff = false) {
  return {std::move(device), baud, data_bits, parity, stop_bits, rtscts, xonxoff};
}

TEST(serial_settings, fields_table) {
  struct settings_case {
    std::string text;
    serial_settings expected;
  };
  // The path has colons of its own, so the first colon cannot be taken as the end of the device.
  // Alone, its last part "1.0-port0" must stay in the path; with ":57600" added, only that last
  // field is the speed.
  const std::string by_path = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";
  // The rows also fix that a lower-case parity letter is stored in upper case, that the flow
  // control words may come in either order, and that a device name needs no leading slash.
  const settings_case cases[] = {
      {"/dev/ttyS0", line("/dev/ttyS0")},
      {"/dev/ttyS0:19200", line("/dev/ttyS0", 19200)},
      {"/dev/ttyS0:1200:7E2", line("/dev/ttyS0", 1200, 7, 'E', 2)},
      {"/dev/ttyS0:115200:8o1", line("/dev/ttyS0", 115200, 8, 'O', 1)},
      {"/dev/ttyUSB0:4800:8N1,rtscts", line("/dev/ttyUSB0", 4800, 8, 'N', 1, true)},
      {"/dev/ttyUSB0:4800:8N1,xonxoff,rtscts", line("/dev/ttyUSB0", 4800, 8, 'N', 1, true, true)},
      {"ttyS0:9600:8N1", line("ttyS0")},
      {by_path, line(by_path)},
      {by_path + ":57600", line(by_path, 57600)},
      {by_path + ":2400:7O1", line(by_path, 2400, 7, 'O')},
  };
  for (const settings_case& c : cases) {
    SCOPED_TRACE(c.text);
    serial_settings parsed;
    // On a failure parsed would still hold its initial values, so the test stops here rather than
    // compare them.
    ASSERT_EQ(failure_of([&] { parsed = posix::parse_serial_settings(c.text); }), "");
    EXPECT_EQ(parsed, c.expected);
    // The settings are compared, not the texts: to_text need not repeat the spelling it came from,
    // as with "8o1", whose parity is stored as 'O'.
    EXPECT_EQ(posix::parse_serial_settings(posix::to_text(parsed)), parsed) << posix::to_text(parsed);
  }
}

TEST(serial_settings, each_bad_field_is_named) {
  struct refusal_case {
    const char* text;
    const char* failure;
  };
  // The message names the field that is wrong by its place: in "/dev/ttyS0:8N1" the framing stands
  // where the speed belongs, so the speed is refused. In "8N12" the digits 1 and 2 do not both fit
  // the one place for stop bits. 600 and 230400 are proper numbers but not among the speeds taken,
  // and "96OO" ends in letters.
  const refusal_case cases[] = {
      {"", "Invalid serial device"},
      {":9600", "Invalid serial device"},
      {"/dev/ttyS0:", "Invalid baud rate"},
      {"/dev/ttyS0:9601", "Invalid baud rate"},
      {"/dev/ttyS0:230400", "Invalid baud rate"},
      {"/dev/ttyS0:600", "Invalid baud rate"},
      {"/dev/ttyS0:96OO", "Invalid baud rate"},
      {"/dev/ttyS0:8N1", "Invalid baud rate"},
      {"/dev/ttyS0::8N1", "Invalid baud rate"},
      {"/dev/ttyS0:9600:", "Invalid data bits"},
      {"/dev/ttyS0:9600:6N1", "Invalid data bits"},
      {"/dev/ttyS0:9600:9N1", "Invalid data bits"},
      {"/dev/ttyS0:9600:8", "Invalid parity"},
      {"/dev/ttyS0:9600:8M1", "Invalid parity"},
      {"/dev/ttyS0:9600:81", "Invalid parity"},
      {"/dev/ttyS0:9600:8N", "Invalid stop bits"},
      {"/dev/ttyS0:9600:8N3", "Invalid stop bits"},
      {"/dev/ttyS0:9600:8N12", "Invalid stop bits"},
      {"/dev/ttyS0:9600:8N1,dtrdsr", "Invalid flow control"},
      {"/dev/ttyS0:9600:8N1,", "Invalid flow control"},
      {"/dev/ttyS0:9600:8N1:x", "Invalid baud rate"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(failure_of([&] { posix::parse_serial_settings(c.text); }), c.failure);
  }
}

TEST(serial_settings, every_speed_taken_has_its_code) {
  for (unsigned baud : {1200u, 1800u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
    SCOPED_TRACE(baud);
    const serial_settings parsed = posix::parse_serial_settings("/dev/x:" + std::to_string(baud));
    EXPECT_EQ(parsed.baud, baud);
    // B0 is the termios code for hanging up. Starting from it means that a speed without a code of
    // its own, or a call that throws, fails the check below.
    speed_t code = B0;
    EXPECT_EQ(failure_of([&] { code = posix::speed_code(baud); }), "");
    EXPECT_NE(code, B0);
  }
  // The loop shows only that the codes differ from B0; this ties one speed to its exact constant.
  EXPECT_EQ(posix::speed_code(38400), B38400);
}

// A pseudo-terminal keeps eight bits without parity whatever it is asked,
// so the framing is checked here, on what a line is given.
TEST(serial_line, the_terminal_settings_carry_speed_framing_and_flow_control_and_nothing_else) {
  struct termios_case {
    const char* text;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB and PARODD
    bool two_stop_bits;
    bool rtscts;
    bool xonxoff;
  };
  const termios_case cases[] = {
      {"/dev/x", B9600, CS8, 0, false, false, false},
      {"/dev/x:19200:7E2,rtscts", B19200, CS7, PARENB, true, true, false},
      {"/dev/x:1200:8O1,xonxoff", B1200, CS8, PARENB | PARODD, false, false, true},
      {"/dev/x:115200:7N1", B115200, CS7, 0, false, false, false},
  };
  // What a line may hold from before: cooked, echoing, seven bits, odd
  // parity, both flow controls, modem control.
  termios before{};
  // Starting from settings opposed to the wanted ones shows that bits are cleared as well as set.
  // From an all-zero termios, a forgotten ICANON or PARODD would go unnoticed.
  before.c_iflag = ICRNL | IXON | IXOFF | ISTRIP;
  before.c_oflag = OPOST | ONLCR;
  before.c_cflag = CS7 | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL;
  before.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  for (const termios_case& c : cases) {
    SCOPED_TRACE(c.text);
    const termios line = posix::line_termios(posix::parse_serial_settings(c.text), before);
    EXPECT_EQ(cfgetispeed(&line), c.speed);
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    // The character size is a value of several bits, not a flag, so it is compared under the CSIZE
    // mask. Setting CS8 without clearing the mask first could leave a wrong size.
    EXPECT_EQ(line.c_cflag & CSIZE, c.size);
    // Even parity is PARENB alone and odd parity is both bits. Since before has both, 7E2 must
    // drop PARODD, and the cases without parity must drop the two.
    EXPECT_EQ(line.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ((line.c_iflag & INPCK) != 0, c.parity != 0) << "parity checked where there is one";
    EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.two_stop_bits);
    EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.rtscts);
    // Both directions of software flow control go together: xonxoff sets IXON and IXOFF, and
    // without it neither may survive from before.
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), c.xonxoff ? IXON | IXOFF : 0u);
    // CLOCAL ignores the modem control lines and CREAD enables receiving. Neither is in before, so
    // line_termios has to add them.
    EXPECT_EQ(line.c_cflag & (CLOCAL | CREAD), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(line.c_oflag & OPOST, 0u);
    EXPECT_EQ(line.c_iflag & (ICRNL | ISTRIP), 0u);
    // With VMIN 1 and VTIME 0 a blocking read waits for at least one byte and has no timeout of
    // its own.
    EXPECT_EQ(line.c_cc[VMIN], 1);
    EXPECT_EQ(line.c_cc[VTIME], 0);
  }
}

}  // namespace
