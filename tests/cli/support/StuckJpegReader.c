/* Put before the JPEG library (LD_PRELOAD) in a runner the interrupt test
 * starts: reading a JPEG's header never comes back, as a reader looping on
 * damaged data does not, so the page that holds the picture never ends and
 * never looks at its cancel flag again. */
#include <unistd.h>

int jpeg_read_header(void* cinfo, int require_image)
{
    (void)cinfo;
    (void)require_image;
    for (;;)
        sleep(1);
    return 0;
}
