/* Chains if, else if and else without braces around their returns. */
int f(int x)
{
    if (x)
        return 1;
    else if (x > 2)
        return 2;
    else
        return 3;
}
