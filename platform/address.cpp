#include <ostra/platform/address.h>

#include <arpa/inet.h>

int IS_IPv4_Address(const char *text) {
    in_addr address;
    return text && inet_pton(AF_INET, text, &address) == 1;
}
