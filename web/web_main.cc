// The module's program: nothing to run at start; the page calls web_entry.h's functions.
int main() {
    return 0;
}
