// The argument list the companion program gets when the help text's example
// label (-P RX-4410E -n Papar_Name -w 30 -h 30 -g 3.0 -b 3 -t 3 -r 1.5
// -l 1.5 -S 1) is registered: shared by the tests of the tool that passes it
// and of the stand-in that checks it.
#ifndef KX_TESTS_MEDIACTL_HELP_EXAMPLE_REGISTRATION_H_
#define KX_TESTS_MEDIACTL_HELP_EXAMPLE_REGISTRATION_H_

#include <string>
#include <vector>

// The 29 arguments, program (argv[0]) and identifier given.
inline std::vector<std::string> HelpExampleRegistration(const std::string& program,
                                                        const std::string& id) {
  return {program, "-P", "RX-4410E", "-n", "Papar_Name", "-w",      "30",   "-h",    "30",   "-l",
          "1.50",  "-t", "3.00",     "-r", "1.50",       "-b",      "3.00", "-g",    "3.00", "-S",
          "1",     "-m", "0.00",     "-o", "0.00",       "-specid", id,     "-show", "1"};
}

#endif  // KX_TESTS_MEDIACTL_HELP_EXAMPLE_REGISTRATION_H_
