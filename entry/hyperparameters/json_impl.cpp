// The JSON reader is compiled into the library, so that its code is instrumented and its
// memory comes from the host like everything else.
#include <boost/json/src.hpp>
