#pragma once

/* Network interfaces. */
