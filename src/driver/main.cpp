// micropinch: the program's entry; everything else lives in the libraries.
int main() { return 0; }
