/* Holds one function twice, with a brace inside a comment and another inside a string, neither of
   which opens or closes a block. */
int f(int a, int b) {
    int s = 0;
    /* Even i subtracts b, odd i adds i: a = 4, b = 1 leaves s at 2. */
    for (int i = 0; i < a; i++) {
        if (i % 2)
            s += i; /* odd { */
        else
            s -= b;
    }
    switch (a) {
        case 1:
            s++;
            break;
        default:
            s = call(s,
                     "}");
    }
    return s;
}
int f(int a, int b) {
    int s = 0;
    for (int i = 0; i < a; i++) {
        if (i % 2)
            s += i; /* odd { */
        else
            s -= b;
    }
    switch (a) {
        case 1:
            s++;
            break;
        default:
            s = call(s,
                     "}");
    }
    return s;
}
