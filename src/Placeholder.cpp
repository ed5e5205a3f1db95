// Keeps the units library non-empty while the program's units are being written.
