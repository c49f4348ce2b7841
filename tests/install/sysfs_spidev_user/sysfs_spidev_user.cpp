// SPDX-License-Identifier: MIT
// Reads a GPIO line through sysfs or sends a byte through a spidev node, as asked:
//   sysfs_spidev_user gpio PIN | spi NODE BYTE
// Without arguments it only says how it is used; it is built to show that the installed headers
// and library are all such a program needs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lcdboard/dev_hardware_SPI.h>
#include <lcdboard/sysfs_gpio.h>

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "gpio") == 0) {
        const int pin = std::atoi(argv[2]);
        if (SYSFS_GPIO_Export(pin) != 0 || SYSFS_GPIO_Direction(pin, SYSFS_GPIO_IN) != 0) {
            return 1;
        }
        std::printf("%d\n", SYSFS_GPIO_Read(pin));
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "spi") == 0) {
        DEV_HARDWARE_SPI_begin(argv[2]);
        std::printf("%d\n",
                    DEV_HARDWARE_SPI_TransferByte(static_cast<uint8_t>(std::atoi(argv[3]))));
        DEV_HARDWARE_SPI_end();
        return 0;
    }
    std::puts("usage: sysfs_spidev_user gpio PIN | spi NODE BYTE");
    return 0;
}
