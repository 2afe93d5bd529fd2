#pragma once

namespace platform {

// Qt sets the whole process locale from the environment when the application object is
// made; numbers written with the C library would then use the user's decimal separator.
// Call this right after making the application object to put LC_NUMERIC back to "C".
void useCNumericLocale();

} // namespace platform
