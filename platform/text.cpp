/*
 * Cuts out the text between the first two delimiters in place: "a[b]c" with "[]" returns "b",
 * leaves "a" in the input and points rest at "c".
 */
#include <ostra/platform/text.h>

#include <cstring>

char *strstrip(char *text, const char *delimiters, char **rest) {
    if (!text || !delimiters || !rest)
        return nullptr;
    char *first = std::strpbrk(text, delimiters);
    char *second = first ? std::strpbrk(first + 1, delimiters) : nullptr;
    // Nothing is written until both delimiters are found, so a failed call leaves the text whole.
    if (!second)
        return nullptr;
    *first = '\0';
    *second = '\0';
    *rest = second + 1;
    return first + 1;
}
