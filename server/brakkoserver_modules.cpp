#include "brakkoserver.h"
#include "weakpointconfig.h"

void BrakkoServer::on_btn_wp_config_clicked()
{
    weakpointWnd->show();
    weakpointWnd->raise();
    weakpointWnd->activateWindow();
}
