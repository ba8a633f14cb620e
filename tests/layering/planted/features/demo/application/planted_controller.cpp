// An application source of a feature as a careless edit could leave it: the includes after the
// first must be refused.
#include "features/demo/domain/demo.h"
#include "features/demo/presentation/demo_screen.h"
#include "shared/ui/eh_button.h"
#include <QPainter>
#include <qwidget.h>
