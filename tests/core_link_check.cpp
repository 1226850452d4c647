// Linked with the whole core and nothing else: the build fails if the core
// uses a symbol that only a platform defines.
int main() {
    return 0;
}
