// What LeakSanitizer leaves out of the leak checks that a harness runs after each input (libFuzzer
// and the seed replay alike), while the harness's caches are alive; both are read before main.
//
// fontconfig holds a pattern's elements through an offset from the pattern rather than a pointer,
// and LeakSanitizer only follows pointers: every pattern alive at such a check (those a thread's font
// map keeps between cache clearings, those of the fonts in use and of cairo's font faces) shows as
// lost, its element array directly and its values indirectly. Nothing of fontconfig's own is checked
// here therefore; a layout, font or font map our code forgets still shows through Pango's, GLib's
// and cairo's allocations, and the tests, which check at exit once the maps are gone, still check
// fontconfig too.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

// Quiet about what was left out: a replay checks after every input.
extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
