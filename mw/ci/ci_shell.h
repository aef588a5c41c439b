// The developer's shell for the Common Interface slot, reached from the console word "ci". It
// drives the slot operations of slot 1 directly, beside the stack. Console task only.
#pragma once

/// Runs one command line (the text after "ci"); 0.
int mu_ci_test(const char *line);
void mu_ci_test_help();
/// Prints "ci_test_init\n".
void ci_test_init();
