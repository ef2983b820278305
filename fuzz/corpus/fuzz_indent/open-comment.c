#if a
#if b
/* {
"}"
#else
}
