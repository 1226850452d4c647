// Linked with the whole of one layer and what that layer links, nothing
// else: the build fails if the layer uses a symbol that only a platform, or
// a library it does not link, defines.
int main() {
    return 0;
}
