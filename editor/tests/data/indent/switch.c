/* Calls a for 1 and b for everything else; 2 falls through to the default. */
void h(int v)
{
    switch (v) {
        case 1:
            a();
            break;
        case 2:
        default:
            b();
    }
}
