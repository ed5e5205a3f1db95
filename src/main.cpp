#include <stdio.h>

int main()
{
    printf("Glyphwise v0.561: the main window is not built yet.\n");
    return 0;
}
