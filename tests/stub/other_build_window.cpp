// A window module of another build: its entries are there, and its run would
// end at once without a word, so only the build check keeps it from running.
extern "C" const char* kavelin_window_build() { return "0.0.0-another/0"; }
extern "C" int kavelin_window_run(const void*) { return 0; }
