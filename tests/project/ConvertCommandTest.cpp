// tarvo-batch convert, run as a user runs it.
