#pragma once

// Start-up check: when phones cannot be reached (usbmuxd is missing), offers to open the usbmuxd
// project page in the browser. The program goes on either way.
void checkPhoneSupport();
